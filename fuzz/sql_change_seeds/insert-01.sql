create table details (id autoinc, title varchar(30) not null, director varchar(30),
  year integer, marked boolean default false, primary key (title));
insert into details (title) values ('A'), ('B');
insert details (director, title, year) values ('Mann', 'Heat', 1990 + 5);
insert into details values (null, 'Ran', 'Kurosawa', 1985, true);
insert into details values (null, 'Solaris');
select * from details order by id;
insert into details (title, director) values ('A')
