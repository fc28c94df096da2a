create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
create table archive (title varchar(30), year integer);
select count(*) as count from details;
insert
