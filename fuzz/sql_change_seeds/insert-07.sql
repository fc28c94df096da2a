create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
select count(*) as count from details where title like 'New%';
insert into details (nosuch) values (1)
